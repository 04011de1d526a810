// The tray menu and its camera submenu.
#pragma once

#include <vector>

class App;
struct Camera;

// Builds the icon, tooltip and fixed entries once, then sets their actions.
void setupTray(App& app);

// Hides the previous camera entries and adds one per camera under
// "Select Camera", in order. Rebuilds exclude each other.
void updateCameraMenu(App& app, const std::vector<Camera>& cameras);
