import { EventsOn } from './runtime/runtime.js';

// The tests read what the page saw from here.
window.seen = [];
EventsOn('ping', (...data) => window.seen.push(['ping', ...data]));
EventsOn('set-fullscreen', (on) => window.seen.push(['set-fullscreen', on]));
window.pageReady = true;
