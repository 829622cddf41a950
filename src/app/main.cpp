#include "host-service/HostRuntime.h"
#include "ui-kit/localization/Localization.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    // Only the exact first argument selects the service mode; anything else,
    // also "--serve-host" with more characters, is the application.
    if (argc >= 2 && std::strcmp(argv[1], "--serve-host") == 0) {
        QCoreApplication app(argc, argv);
        try {
            return HostRuntime::runService(QString::fromLocal8Bit(argv[1]));
        } catch (...) {
            const QByteArray line = L("Razedu CLI 后台服务未能启动。\n").toUtf8();
            std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
            std::fflush(stderr);
            return 1;
        }
    }
    QCoreApplication app(argc, argv);
    const QByteArray line = (L("窗口界面将在后续版本中提供。") + u'\n').toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    return 0;
}
