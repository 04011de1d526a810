// A small bound record for the decoding tests and the fuzz target: the same
// call names and parameter kinds as the program's App, plus a few more kinds.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "shell/bind.h"

struct ProbeCamera {
    std::string ID;
    std::string Label;
};

template <>
struct shell::Record<ProbeCamera> {
    static constexpr std::string_view name = "Camera";
    static auto fields() {
        return std::make_tuple(shell::field("ID", "id", &ProbeCamera::ID),
                               shell::field("Label", "label", &ProbeCamera::Label));
    }
};

struct ProbeShelf {
    std::string Name;
    int64_t Count = 0;
    bool Open = false;
    std::vector<ProbeCamera> Cameras;
    std::vector<std::vector<int64_t>> Grid;
};

template <>
struct shell::Record<ProbeShelf> {
    static constexpr std::string_view name = "Shelf";
    static auto fields() {
        return std::make_tuple(
            shell::field("Name", "name", &ProbeShelf::Name), shell::field("Count", "count", &ProbeShelf::Count),
            shell::field("Open", "open", &ProbeShelf::Open), shell::field("Cameras", "cameras", &ProbeShelf::Cameras),
            shell::field("Grid", "grid", &ProbeShelf::Grid));
    }
};

struct Probe {
    // What the last call received.
    int64_t size = -1;
    std::vector<ProbeCamera> cameras;
    int calls = 0;
    shell::Context ctx;

    shell::Context Ctx() const { return ctx; }
    void Quit() { ++calls; }
    void SetSize(int64_t s) {
        ++calls;
        size = s;
    }
    void SetCameras(std::vector<ProbeCamera> c) {
        ++calls;
        cameras = std::move(c);
    }
    // Echoes what it got, as a record: covers strings, booleans and nesting.
    ProbeShelf Shelve(const std::string& name, bool open, ProbeShelf shelf) {
        ++calls;
        shelf.Name = name + "/" + shelf.Name;
        shelf.Open = open;
        return shelf;
    }
    std::vector<ProbeCamera> Cameras() const { return cameras; }
    void Fail() { throw std::runtime_error("boom"); }

    shell::Binding binding() {
        return shell::bindRecord("main", "App", *this)
            .method("Ctx", &Probe::Ctx)
            .method("Quit", &Probe::Quit)
            .method("SetCameras", &Probe::SetCameras)
            .method("SetSize", &Probe::SetSize)
            .method("Shelve", &Probe::Shelve)
            .method("Cameras", &Probe::Cameras)
            .method("Fail", &Probe::Fail);
    }
};
