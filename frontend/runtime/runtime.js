// The page's wrapper over the shell's page-side runtime.

// Registers a listener for one host event; returns a function that removes it.
export function EventsOn(eventName, callback) {
    return window.loom._runtime.EventsOn(eventName, callback);
}

// Removes every listener for the event.
export function EventsOff(eventName) {
    window.loom._runtime.EventsOff(eventName);
}
