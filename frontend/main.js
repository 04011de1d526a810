import { SetCameras, SetSize } from '../bridge/main/App.js';
import { EventsOn } from '../runtime/runtime.js';

const video = document.getElementById('camera-feed');
const placeholder = document.getElementById('placeholder');

let stream = null;
let mirrored = true;
// Bumped by every start: a request that completes after a newer start began is
// stale, and its stream is stopped instead of shown.
let latestRequest = 0;

EventsOn('set-fullscreen', (isFullscreen) => {
    document.body.classList.toggle('is-fullscreen', isFullscreen === true);
});

EventsOn('select-camera', (deviceId) => {
    startCamera(deviceId);
});

EventsOn('set-size', (size) => {
    SetSize(size).catch(() => {});
});

EventsOn('toggle-mirror', () => {
    mirrored = !mirrored;
    video.classList.toggle('unmirrored', !mirrored);
});

EventsOn('refresh-camera', () => {
    startCamera();
});

startCamera();

function stopTracks(s) {
    for (const track of s.getTracks()) track.stop();
}

function showFailure() {
    placeholder.textContent = '\u26A0\uFE0F';
    placeholder.classList.remove('hidden');
}

// A track that ends by itself (camera unplugged, taken by another program, a
// device error) shows the failure sign; "ended" never fires for our own stop().
// Only the shown stream of the latest start counts: a newer start owns the
// placeholder. No retry: the tray's camera entries and "Troubleshoot Camera"
// start it again.
function watchForEnd(s, request) {
    for (const track of s.getVideoTracks()) {
        const ended = () => {
            if (request !== latestRequest || stream !== s) return;
            console.error('Camera stopped:', track.label);
            showFailure();
        };
        // It may have ended before the request settled, its event unheard.
        if (track.readyState === 'ended') ended();
        else track.addEventListener('ended', ended, { once: true });
    }
}

async function startCamera(deviceId = null) {
    const request = ++latestRequest;
    if (stream) stopTracks(stream);

    const video720 = { width: { ideal: 1280 }, height: { ideal: 720 } };
    const constraints = {
        video: typeof deviceId === 'string' && deviceId !== ''
            ? { deviceId: { exact: deviceId }, ...video720 }
            : video720,
        audio: false,
    };

    let newStream;
    try {
        newStream = await navigator.mediaDevices.getUserMedia(constraints);
    } catch (err) {
        console.error('Camera error:', err);
        if (request !== latestRequest) return;  // a newer start owns the placeholder
        showFailure();
        return;
    }

    if (request !== latestRequest) {
        stopTracks(newStream);
        return;
    }
    stream = newStream;
    video.srcObject = newStream;
    placeholder.classList.add('hidden');
    watchForEnd(newStream, request);
    await listCameras();
}

async function listCameras() {
    try {
        const devices = await navigator.mediaDevices.enumerateDevices();
        const cameras = devices
            .filter((d) => d.kind === 'videoinput')
            .map((d, i) => ({ id: d.deviceId, label: d.label || `Camera ${i + 1}` }));
        SetCameras(cameras).catch(() => {});
    } catch (err) {
        console.error('Failed to list cameras:', err);
    }
}
