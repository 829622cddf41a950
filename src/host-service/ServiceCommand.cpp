/*
 * Runs one per-user service manager operation, rethrowing launch failures unchanged and turning
 * every other UserServiceError into a HostError carrying user-facing text.
 */
#include "host-service/ServiceCommand.h"

#include "model/HostError.h"
#include "text/Localization.h"

QCoro::Task<> serviceCommand(UserServices::Command command, QString label)
{
    try {
        co_await UserServices::ServiceManager::shared().perform(command, label);
    } catch (const UserServices::UserServiceError &e) {
        if (e.kind() == UserServices::UserServiceError::Kind::launchFailed)
            throw;
        throw HostError(L("操作未完成，请检查安装或系统后台服务权限。"));
    }
}
