#include "window/KeychainNotice.h"

#include "platform/Keychain.h"
#include "text/Localization.h"
#include "ui-kit/Toasts.h"

#include <QDir>
#include <memory>

QString keychainnotice::text(const QString &folder)
{
    return L("这台电脑没有可用的系统密钥环，配对口令和中继密钥保存在只有你能读取的文件中：{0}",
             QDir::toNativeSeparators(folder));
}

QString keychainnotice::troubleText()
{
    return L("系统密钥环没有保存刚才的更改，正在重试");
}

QCoro::Task<> keychainnotice::follow(QPointer<QWidget> window, Keychain &keychain)
{
    // The store is known once the session bus has answered; the window
    // may be gone by then.
    co_await keychain.opened();
    if (!window)
        co_return;
    // The toast host is made the first time there is something to say.
    auto held = std::make_shared<std::optional<KitToast>>();
    auto host = std::make_shared<QPointer<ToastHost>>();
    QWidget *over = window;
    const auto show = [held, host, over](const QString &message, const QString &symbol) {
        if (!*host) {
            *host =
                new ToastHost(over, Binding<std::optional<KitToast>>{
                                        [held] { return *held; },
                                        [held](std::optional<KitToast> next) { *held = std::move(next); }});
            (*host)->setObjectName(QStringLiteral("keychainNotice"));
        }
        KitToast toast;
        toast.message = message;
        toast.symbol = symbol;
        *held = toast;
        (*host)->refresh();
    };
    if (const auto folder = keychain.privateFileFolder())
        show(text(*folder), QStringLiteral("folder"));
    KeychainSignals *changes = keychain.notifier();
    if (!changes)
        co_return;
    // Told when writes start failing, not again while they keep failing.
    auto troubled = std::make_shared<bool>(false);
    const auto follow = [&keychain, troubled, show] {
        const bool now = keychain.trouble().has_value();
        if (now && !*troubled)
            show(troubleText(), QStringLiteral("exclamationmark.triangle"));
        *troubled = now;
    };
    // With the window as the context: the toasts' host and the lambda's
    // `over` live as long as it does.
    QObject::connect(changes, &KeychainSignals::changed, over, follow);
    follow();
}
