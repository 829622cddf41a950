#include "host-service/ServiceCommand.h"

#include "model/HostError.h"
#include "text/Localization.h"

QCoro::Task<> serviceCommand(LaunchAgent::Command command, QString label)
{
    try {
        co_await LaunchAgent::ServiceManager::shared().perform(command, label);
    } catch (const LaunchAgent::LaunchAgentError &e) {
        if (e.kind() == LaunchAgent::LaunchAgentError::Kind::launchFailed)
            throw;
        throw HostError(L("操作未完成，请检查安装或系统后台服务权限。"));
    }
}
