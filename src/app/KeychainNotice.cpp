/*
 * Decides whether the notice about keychain secrets stored in private files is due, and shows it
 * once as a toast over the window. A defaults flag records that it was shown.
 */
#include "app/KeychainNotice.h"

#include "platform/Defaults.h"
#include "platform/Keychain.h"
#include "text/Localization.h"
#include "ui-kit/Toasts.h"

#include <QDir>
#include <memory>

namespace {
const QString kShownKey = QStringLiteral("keychain.fileNoticeShown");
} // namespace

bool keychainnotice::due(const Keychain &keychain, const Defaults &defaults)
{
    // The notice is due only when the keychain reports a private-file folder and the flag is not
    // yet true; a missing flag counts as false.
    return keychain.privateFileFolder().has_value() && !defaults.boolean(kShownKey).value_or(false);
}

QString keychainnotice::text(const QString &folder)
{
    return L("这台电脑没有可用的系统密钥环，配对口令和中继密钥保存在只有你能读取的文件中：{0}",
             QDir::toNativeSeparators(folder));
}

void keychainnotice::showOnce(QWidget *window, const Keychain &keychain, Defaults &defaults)
{
    if (!window || !due(keychain, defaults))
        return;
    // The toast state lives in a shared optional captured by both the getter and the setter, so
    // ToastHost can read and clear it after this function returns.
    auto held = std::make_shared<std::optional<KitToast>>();
    KitToast toast;
    toast.message = text(*keychain.privateFileFolder());
    toast.symbol = QStringLiteral("folder");
    *held = toast;
    auto *host = new ToastHost(window, Binding<std::optional<KitToast>>{[held] { return *held; },
                                                                        [held](std::optional<KitToast> next) {
                                                                            *held = std::move(next);
                                                                        }});
    host->setObjectName(QStringLiteral("keychainNotice"));
    host->refresh();
    // The flag is set as soon as the host is created, so the notice is not shown again whatever
    // the user does with the toast.
    defaults.set(kShownKey, true);
}
