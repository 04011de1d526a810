// The page-side runtime: the binding namespace, host event delivery, and the
// mouse handling of the drag region and the edge-resize band. The host fills
// in the configuration when it serves this file.
(function () {
    'use strict';
    const config = __LOOM_CONFIG__;
    const loom = window.loom || (window.loom = {});
    if (loom._runtime) return;
    const channel = loom._channel;

    // Bound calls.
    const pending = new Map();

    function newId(name) {
        let id;
        do {
            id = name + '-' + crypto.getRandomValues(new Uint32Array(1))[0];
        } while (pending.has(id));
        return id;
    }

    function call(name, args) {
        const id = newId(name);
        let text;
        try {
            text = JSON.stringify({ id, name, args });
        } catch (err) {
            console.error(`loom: cannot send ${name}:`, err);
            return new Promise(() => {});
        }
        return new Promise((resolve, reject) => {
            pending.set(id, { resolve, reject });
            channel.call(text);
        });
    }

    function settle(id, result, error) {
        const p = pending.get(id);
        if (!p) return;
        pending.delete(id);
        if (error) p.reject(error);
        else p.resolve(result);
    }

    for (const name of config.calls) {
        const parts = name.split('.');
        const op = parts.pop();
        let node = loom;
        for (const part of parts) {
            if (!Object.prototype.hasOwnProperty.call(node, part)) node[part] = {};
            node = node[part];
        }
        node[op] = (...args) => call(name, args);
    }

    // Host events: the listeners registered for the name at that moment run,
    // last registered first.
    const listeners = new Map();

    function EventsOn(eventName, callback) {
        if (typeof callback !== 'function') throw new TypeError('EventsOn: the callback must be a function');
        const name = String(eventName);
        const entry = { callback };
        let list = listeners.get(name);
        if (!list) listeners.set(name, (list = []));
        list.push(entry);
        return () => {
            const current = listeners.get(name);
            if (!current) return;
            const i = current.indexOf(entry);
            if (i >= 0) current.splice(i, 1);
            if (current.length === 0) listeners.delete(name);
        };
    }

    function EventsOff(eventName) {
        listeners.delete(String(eventName));
    }

    function emit(name, args) {
        const list = listeners.get(name);
        if (!list) return;
        for (const { callback } of list.slice().reverse()) {
            try {
                callback(...args);
            } catch (err) {
                console.error(`loom: a listener for "${name}" failed:`, err);
            }
        }
    }

    // Drag region and edge-resize band.
    const BAND = 6;
    const CURSORS = {
        'bottom-right': 'se-resize', 'bottom-left': 'sw-resize', 'top-left': 'nw-resize',
        'top-right': 'ne-resize', 'left': 'w-resize', 'top': 'n-resize', 'bottom': 's-resize',
        'right': 'e-resize',
    };
    let armed = false;
    let bandOn = false;
    let edge = '';
    let ownCursor = '';

    function draggable(el) {
        if (!(el instanceof Element)) return false;
        return getComputedStyle(el).getPropertyValue(config.dragProperty).trim() === config.dragValue;
    }

    function edgeAt(x, y) {
        const left = x < BAND, top = y < BAND;
        const right = window.outerWidth - x < BAND, bottom = window.outerHeight - y < BAND;
        if (bottom && right) return 'bottom-right';
        if (bottom && left) return 'bottom-left';
        if (top && left) return 'top-left';
        if (top && right) return 'top-right';
        if (left) return 'left';
        if (top) return 'top';
        if (bottom) return 'bottom';
        if (right) return 'right';
        return '';
    }

    function setEdge(next) {
        if (next === edge) return;
        const root = document.documentElement;
        if (!edge) ownCursor = root.style.cursor;
        edge = next;
        root.style.cursor = next ? CURSORS[next] : ownCursor;
    }

    function setBand(on) {
        bandOn = !!on;
        if (!bandOn) setEdge('');
    }

    window.addEventListener('mousedown', (e) => {
        if (edge) {
            armed = false;
            e.preventDefault();
            channel.startResize(edge);
            return;
        }
        armed = e.buttons === 1 && e.detail === 1 && draggable(e.target);
    }, true);
    window.addEventListener('mouseup', () => { armed = false; }, true);
    window.addEventListener('mousemove', (e) => {
        if (armed) {
            armed = false;
            if (e.buttons !== 0) channel.startMove();
            return;
        }
        if (bandOn) setEdge(edgeAt(e.clientX, e.clientY));
    }, true);

    // No zoom: Ctrl with the wheel (touchpad pinches arrive as that too) and
    // two-finger touch pinches.
    window.addEventListener('wheel', (e) => { if (e.ctrlKey) e.preventDefault(); },
        { capture: true, passive: false });
    window.addEventListener('touchmove', (e) => { if (e.touches.length > 1) e.preventDefault(); },
        { capture: true, passive: false });

    Object.defineProperty(loom, '_runtime', {
        value: Object.freeze({ EventsOn, EventsOff, emit, settle, setBand }),
    });
})();
