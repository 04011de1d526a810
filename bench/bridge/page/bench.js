// Measures in the page: bound-call round trips, then the time from an emit on
// the host's UI thread to the listener, and hands the figures to the host.
import { EventsOn } from './runtime/runtime.js';

const App = window.loom.main.App;
const CALLS = 1000;
const EVENTS = 200;

async function run() {
    for (let i = 0; i < 50; i++) await App.Echo(i);

    const roundTrips = [];
    for (let i = 0; i < CALLS; i++) {
        const t = performance.now();
        await App.Echo(i);
        roundTrips.push(performance.now() - t);
    }

    // The host stamps each event with its wall-clock time in microseconds.
    const emitLatencies = [];
    for (let i = 0; i < EVENTS; i++) {
        const heard = new Promise((resolve) => {
            const off = EventsOn('tick', (us) => {
                off();
                resolve(performance.timeOrigin + performance.now() - us / 1000);
            });
        });
        await App.Tick();
        emitLatencies.push(await heard);
    }
    await App.Report(JSON.stringify({ roundTrips, emitLatencies }));
}

run().catch((err) => App.Report(JSON.stringify({ error: String(err) })));
