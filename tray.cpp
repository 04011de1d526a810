/*
 * Builds the tray icon and its fixed menu entries once, binding each to an App call or a shell
 * event, and rebuilds the per-camera submenu under the stored "Select Camera" item when asked.
 * setupTray has to run before updateCameraMenu, because each rebuild reads the item pointer that
 * setupTray publishes. The mutex keeps the list of current camera entries consistent when rebuilds
 * overlap.
 */
#include "tray.h"

#include <atomic>
#include <mutex>

#include "app.h"
#include "orbel/app_icon.h"
#include "tray/systray.h"

namespace {

// Written once by setupTray, read by every rebuild.
std::atomic<tray::MenuItem*> selectCameraItem{nullptr};

std::mutex cameraMenuLock;                 // held across a whole rebuild
std::vector<tray::MenuItem*> cameraItems;  // the entries of the latest rebuild

// An empty context means the event is dropped silently.
void emitFrom(App& app, const char* event) {
    const shell::Context c = app.context();
    if (c) shell::emitEvent(c, event);
}

}  // namespace

void setupTray(App& app) {
    tray::SetIcon(orbel::appIcon());
    tray::SetTooltip("Orbel Floating Camera");

    tray::MenuItem* size = tray::AddMenuItem("Size", "Change window size");
    tray::MenuItem* small = tray::AddSubMenuItem(size, "Small (150px)", "Set size to 150px");
    tray::MenuItem* medium = tray::AddSubMenuItem(size, "Medium (220px)", "Set size to 220px");
    tray::MenuItem* large = tray::AddSubMenuItem(size, "Large (350px)", "Set size to 350px");
    tray::MenuItem* fullscreen = tray::AddMenuItem("Toggle Fullscreen", "Switch to full screen mode");
    selectCameraItem.store(tray::AddMenuItem("Select Camera", "Choose which camera to display"),
                           std::memory_order_release);
    tray::AddSeparator();
    tray::MenuItem* mirror = tray::AddMenuItem("Toggle Mirror", "Flip the camera feed horizontally");
    tray::MenuItem* refresh = tray::AddMenuItem("Troubleshoot Camera", "Reload the camera stream");
    tray::AddSeparator();
    tray::MenuItem* quit = tray::AddMenuItem("Quit", "Exit Orbel");

    // Each action keeps a raw pointer to app, so app must outlive the tray menu.
    App* a = &app;
    small->SetAction([a] { a->SetSize(150); });
    medium->SetAction([a] { a->SetSize(220); });
    large->SetAction([a] { a->SetSize(350); });
    fullscreen->SetAction([a] { a->ToggleFullscreen(); });
    mirror->SetAction([a] { emitFrom(*a, "toggle-mirror"); });
    refresh->SetAction([a] { emitFrom(*a, "refresh-camera"); });
    // The tray loop is stopped first, then the shell, but the shell only if a context exists.
    quit->SetAction([a] {
        tray::Quit();
        const shell::Context c = a->context();
        if (c) shell::quit(c);
    });
}

void updateCameraMenu(App& app, const std::vector<Camera>& cameras) {
    std::lock_guard<std::mutex> lock(cameraMenuLock);
    // Old entries are only hidden, never removed, so entries pile up: two rebuilds with 2 cameras
    // each leave 4 items, of which 2 are visible.
    for (tray::MenuItem* item : cameraItems) item->Hide();
    std::vector<tray::MenuItem*> fresh;
    App* a = &app;
    for (const Camera& camera : cameras) {
        tray::MenuItem* parent = selectCameraItem.load(std::memory_order_acquire);
        tray::MenuItem* item = tray::AddSubMenuItem(parent, camera.Label, "");
        item->SetAction([a, id = camera.ID] {
            // Only an entry placed before start-up stored the context can find it
            // empty; there is nobody to tell then.
            const shell::Context c = a->context();
            if (c) shell::emitEvent(c, "select-camera", id);
        });
        fresh.push_back(item);
    }
    // The next rebuild hides only these entries.
    cameraItems = std::move(fresh);
}
