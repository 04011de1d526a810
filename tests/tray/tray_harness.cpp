// A small program around the real tray backend for the panel tests: it
// registers the tray on the main thread, runs the Qt loop there, and takes
// commands on its standard input, one a line, run on a thread of their own
// (or, after the word "ui", on the UI thread). It reports on its standard output.
//   icon PATH | tooltip TEXT | add TITLE | sub PARENT TITLE | sep | action ID |
//   hide ID | quit | fixed | burst PARENT
// "fixed" builds the program's fixed menu; every action prints "picked ID ui=0|1",
// the "Quit" entry's action calls the tray's quit. Without a display the
// commands run on the main thread until the input ends. With --linger the
// process stays after its loop has ended, until its input ends.
#include <QApplication>
#include <QThread>

#include <cstdio>
#include <fstream>
#include <future>
#include <iostream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "qtplatform/application.h"
#include "tray/systray.h"

namespace {

std::mutex outLock;
std::map<uint32_t, tray::MenuItem*> items;  // touched by the command thread only

void say(const std::string& line) {
    std::lock_guard<std::mutex> g(outLock);
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

bool onUiThread() { return qApp && QThread::currentThread() == qApp->thread(); }

void setPickAction(tray::MenuItem* item) {
    const uint32_t id = item->id();
    item->SetAction([id] { say("picked " + std::to_string(id) + " ui=" + (onUiThread() ? "1" : "0")); });
}

tray::MenuItem* remember(tray::MenuItem* item) {
    items[item->id()] = item;
    return item;
}

void fixedMenu() {
    tray::MenuItem* size = remember(tray::AddMenuItem("Size", "Change window size"));
    tray::MenuItem* small = remember(tray::AddSubMenuItem(size, "Small (150px)", "Set size to 150px"));
    tray::MenuItem* medium = remember(tray::AddSubMenuItem(size, "Medium (220px)", "Set size to 220px"));
    tray::MenuItem* large = remember(tray::AddSubMenuItem(size, "Large (350px)", "Set size to 350px"));
    tray::MenuItem* full = remember(tray::AddMenuItem("Toggle Fullscreen", "Switch to full screen mode"));
    remember(tray::AddMenuItem("Select Camera", "Choose which camera to display"));
    tray::AddSeparator();
    tray::MenuItem* mirror = remember(tray::AddMenuItem("Toggle Mirror", "Flip the camera feed horizontally"));
    tray::MenuItem* refresh = remember(tray::AddMenuItem("Troubleshoot Camera", "Reload the camera stream"));
    tray::AddSeparator();
    tray::MenuItem* quit = remember(tray::AddMenuItem("Quit", "Exit Orbel"));
    for (tray::MenuItem* i : {small, medium, large, full, mirror, refresh}) setPickAction(i);
    quit->SetAction([] {
        say(std::string("picked quit ui=") + (onUiThread() ? "1" : "0"));
        tray::Quit();
        say("quit returned");
    });
}

void run(const std::string& line) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    std::string rest;
    std::getline(in >> std::ws, rest);
    std::string reply = "done " + cmd;
    if (cmd == "icon") {
        std::ifstream f(rest, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        tray::SetIcon(bytes);
    } else if (cmd == "tooltip") {
        tray::SetTooltip(rest);
    } else if (cmd == "add") {
        reply += " " + std::to_string(remember(tray::AddMenuItem(rest, ""))->id());
    } else if (cmd == "sub") {
        std::istringstream args(rest);
        uint32_t parent = 0;
        args >> parent;
        std::string title;
        std::getline(args >> std::ws, title);
        reply += " " + std::to_string(remember(tray::AddSubMenuItem(items[parent], title, ""))->id());
    } else if (cmd == "sep") {
        tray::AddSeparator();
    } else if (cmd == "action" || cmd == "hide") {
        auto it = items.find(static_cast<uint32_t>(std::stoul(rest)));
        if (it == items.end()) {
            reply = "error no entry " + rest;
        } else if (cmd == "action") {
            setPickAction(it->second);
        } else {
            it->second->Hide();
        }
    } else if (cmd == "burst") {
        // Threads at once add sub-entries under PARENT, hiding every third;
        // the reply lists the titles left, in ascending entry id.
        auto parent = items[static_cast<uint32_t>(std::stoul(rest))];
        std::mutex m;
        std::map<uint32_t, std::string> shown;
        std::vector<std::thread> threads;
        for (int t = 0; t < 6; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 20; ++i) {
                    const std::string title = "t" + std::to_string(t) + "." + std::to_string(i);
                    tray::MenuItem* item = tray::AddSubMenuItem(parent, title, "");
                    if (i % 3 == 0) {
                        item->Hide();
                        continue;
                    }
                    std::lock_guard<std::mutex> g(m);
                    shown[item->id()] = title;
                }
            });
        for (auto& t : threads) t.join();
        for (const auto& [id, title] : shown) reply += " " + title;
    } else if (cmd == "quit") {
        tray::Quit();
    } else if (cmd == "fixed") {
        fixedMenu();
    } else {
        reply = "error unknown command " + cmd;
    }
    say(reply);
}

}  // namespace

int main(int argc, char** argv) {
    const bool linger = argc > 1 && std::string(argv[1]) == "--linger";
    auto made = qtplatform::ensureApplication();
    if (!made) {
        // No display: the tray cannot register; the commands still run, in turn.
        tray::Register([] { say("ready"); }, [] { say("exit"); });
        std::string line;
        while (std::getline(std::cin, line))
            if (!line.empty()) run(line);
        say("no application");
        return 0;
    }
    QApplication* app = *made;
    const QThread* ui = app->thread();
    tray::Register([ui] { say(std::string("ready ui=") + (QThread::currentThread() == ui ? "1" : "0")); },
                   [] { say(std::string("exit ui=") + (onUiThread() ? "1" : "0")); });

    auto* inputEnded = new std::promise<void>;  // outlives main for the detached reader
    std::thread([inputEnded] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (line.rfind("ui ", 0) == 0) {
                const std::string rest = line.substr(3);
                QMetaObject::invokeMethod(
                    qApp, [rest] { run(rest); }, Qt::BlockingQueuedConnection);
            } else if (!line.empty()) {
                run(line);
            }
        }
        inputEnded->set_value();
    }).detach();

    const int status = app->exec();
    say("loop ended " + std::to_string(status));
    if (linger) inputEnded->get_future().wait();
    return 0;
}
