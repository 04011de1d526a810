// Bridge benchmark: bound-call round trip (median, p99 over 1000 calls) and
// emit-to-listener latency, measured in the real page. Needs a display:
//   tests/desktop.sh -- build/bench/bridge/bench_bridge
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "embed/embedded.h"
#include "shell/bind.h"
#include "shell/options.h"

namespace benchbridge {
std::span<const EmbeddedFile> pageFiles();
}

namespace {

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5));
    return v[i];
}

void print(const char* what, const std::vector<double>& ms) {
    std::printf("%-28s n=%-5zu median %.3f ms   p99 %.3f ms   max %.3f ms\n", what, ms.size(), percentile(ms, 0.5),
                percentile(ms, 0.99), percentile(ms, 1.0));
}

struct Bench {
    shell::Context ctx;
    int status = 1;

    int64_t Echo(int64_t n) { return n; }

    void Tick() {
        shell::runOnUiThread(ctx, [this] {
            const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                                std::chrono::system_clock::now().time_since_epoch())
                                .count();
            shell::emitEvent(ctx, "tick", int64_t(us));
        });
    }

    void Report(std::string figures) {
        const nlohmann::json j = nlohmann::json::parse(figures, nullptr, false);
        if (j.is_discarded() || j.contains("error")) {
            std::printf("benchmark failed: %s\n", figures.c_str());
        } else {
            print("bound call round trip", j["roundTrips"].get<std::vector<double>>());
            print("emit to listener", j["emitLatencies"].get<std::vector<double>>());
            status = 0;
        }
        std::fflush(stdout);
        shell::quit(ctx);
    }
};

}  // namespace

int main() {
    static Bench bench;
    shell::AppOptions options;
    options.Title = "Bridge benchmark";
    options.Width = 200;
    options.Height = 200;
    for (const EmbeddedFile& f : benchbridge::pageFiles()) {
        std::string path(f.path);
        if (path.starts_with("bench/bridge/"))
            path.erase(0, std::strlen("bench/bridge/"));
        else if (path.starts_with("frontend/"))
            path = "page/" + path.substr(std::strlen("frontend/"));
        options.Assets.files.emplace(path, f.data);
    }
    options.OnStartup = [](const shell::Context& ctx) { bench.ctx = ctx; };
    options.Bind = {shell::bindRecord("main", "App", bench)
                        .method("Echo", &Bench::Echo)
                        .method("Report", &Bench::Report)
                        .method("Tick", &Bench::Tick)};

    std::thread([] {
        std::this_thread::sleep_for(std::chrono::seconds(120));
        std::fputs("benchmark timed out\n", stderr);
        std::fflush(stderr);
        std::_Exit(1);
    }).detach();

    if (const platform::Result<> run = shell::run(std::move(options)); !run) {
        std::fprintf(stderr, "Error: %s\n", run.error().c_str());
        return 1;
    }
    return bench.status;
}
