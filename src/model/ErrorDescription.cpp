/*
 * Turns any captured exception into the text shown to the user.
 */
#include "model/ErrorDescription.h"

#include "model/HostError.h"
#include "text/Localization.h"

QString errorDescription(const std::exception_ptr &error)
{
    try {
        // Rethrowing recovers the exception's type from the pointer; the first matching handler
        // wins.
        std::rethrow_exception(error);
    } catch (const HostError &e) {
        return e.errorDescription();
    } catch (const UserError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return L("操作未完成，请稍后重试");
    }
}
