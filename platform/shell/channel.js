// The page's way to the host: the one channel object "loom", reached through
// Qt's web channel (qwebchannel.js comes first in this script). The channel
// becomes ready asynchronously, so messages sent before then wait in order.
(function () {
    'use strict';
    const loom = window.loom || (window.loom = {});
    if (loom._channel) return;

    let host = null;
    const waiting = [];

    function send(method, args) {
        if (host) host[method](...args);
        else waiting.push([method, args]);
    }

    const transport = window.qt && window.qt.webChannelTransport;
    if (transport && typeof QWebChannel === 'function') {
        new QWebChannel(transport, (channel) => {
            host = channel.objects.loom;
            for (const [method, args] of waiting.splice(0)) host[method](...args);
        });
    } else {
        console.error('loom: no channel to the host; bound calls will stay pending');
    }

    Object.defineProperty(loom, '_channel', {
        value: Object.freeze({
            call: (text) => send('call', [text]),
            startMove: () => send('startMove', []),
            startResize: (edge) => send('startResize', [edge]),
        }),
    });
})();
