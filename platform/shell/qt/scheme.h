// The start origin's scheme and the handler that serves the page files on it.
#pragma once

#include <string>

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

#include "shell/assets.h"

namespace shell::qt {

inline constexpr char kScheme[] = "loom";
inline constexpr char kHost[] = "orbel";
inline constexpr char kChannelScriptPath[] = "/loom/channel.js";
inline constexpr char kRuntimeScriptPath[] = "/loom/runtime.js";

QUrl startUrl();                      // loom://orbel/
bool onStartOrigin(const QUrl& url);  // same scheme and host as the start URL
QString originOf(const QUrl& url);    // "scheme://host[:port]"

// Registers the scheme; must run before the application object exists.
void registerScheme();
bool schemeRegistered();

class SchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    // The tree's bytes live for the whole run; the scripts are copied.
    SchemeHandler(const AssetTree& tree, std::string root, QByteArray channelScript, QByteArray runtimeScript,
                  QObject* parent = nullptr);
    void requestStarted(QWebEngineUrlRequestJob* job) override;

private:
    const AssetTree& tree_;
    const std::string root_;
    const QByteArray channelScript_;
    const QByteArray runtimeScript_;
};

}  // namespace shell::qt
