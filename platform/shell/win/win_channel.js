// The page's way to the host on Windows: the browser control's web messages.
// A bound call goes as its JSON text; the drag and the edge resize as short
// commands the host tells apart by their "loom:" prefix.
(function () {
    'use strict';
    const loom = window.loom || (window.loom = {});
    if (loom._channel) return;

    const webview = window.chrome && window.chrome.webview;
    function send(text) {
        if (webview) webview.postMessage(text);
    }
    if (!webview) console.error('loom: no channel to the host; bound calls will stay pending');

    Object.defineProperty(loom, '_channel', {
        value: Object.freeze({
            call: (text) => send(String(text)),
            startMove: () => send('loom:move'),
            startResize: (edge) => send('loom:resize:' + String(edge)),
        }),
    });
})();
