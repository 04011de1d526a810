// The page's wrapper over the shell's page-side runtime.

/** Registers a listener for one host event; returns a function that removes it. */
export function EventsOn(eventName: string, callback: (...data: any[]) => void): () => void;

/** Removes every listener for the event. */
export function EventsOff(eventName: string): void;
