// shell::Run for the Qt backend.
#include <cstdio>
#include <memory>

#include <QApplication>

#include "qtplatform/application.h"
#include "scheme.h"
#include "shell.h"
#include "shell/options.h"

namespace {
// The scheme must exist before the application object, whoever makes it.
const bool schemeHook = [] {
    qtplatform::addPreApplicationHook([] {
        shell::qt::registerScheme();
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    });
    return true;
}();
}  // namespace

namespace shell {

std::optional<std::string> Run(AppOptions options) {
    (void)schemeHook;
    const std::optional<std::string> root = resolveRoot(options.Assets);
    if (!root) {
        std::fputs("loom: the page files hold no index.html\n", stderr);
        std::fflush(stderr);
        std::fflush(stdout);
        std::_Exit(1);
    }
    if (auto app = qtplatform::ensureApplication(); !app) return app.error();
    if (!qt::schemeRegistered()) return "the page scheme was not registered before the application started";

    auto shell = std::make_unique<qt::Shell>(std::move(options), *root);
    shell->start();
    QApplication::exec();
    shell->finish();
    return std::nullopt;
}

}  // namespace shell
