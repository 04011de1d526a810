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
        placeholder.textContent = '\u26A0\uFE0F';
        placeholder.classList.remove('hidden');
        return;
    }

    if (request !== latestRequest) {
        stopTracks(newStream);
        return;
    }
    stream = newStream;
    video.srcObject = newStream;
    placeholder.classList.add('hidden');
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
