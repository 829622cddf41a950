#pragma once

#include "model/PermissionMode.h"

#include <QList>
#include <optional>

class QMessageBox;
class QWidget;

// The alerts the model controls carry. Each is window-modal and opened by
// the caller; its buttons carry object names tests click.
namespace permissionalerts {
// "完全放行？" with "仍然完全放行" (destructive, "confirmFullAccess") and "取消"
// ("cancelFullAccess").
QMessageBox *fullAccess(QWidget *parent);
// The engine's one-time notice of its default mode, closed by "知道了"
// ("modeNoticeOK").
QMessageBox *modeNotice(PermissionMode notice, const QList<PermissionMode> &supported, QWidget *parent);
// A chosen model the host no longer offers, closed by "知道了" ("goneModelOK").
QMessageBox *goneModel(const std::optional<QString> &gone, QWidget *parent);
} // namespace permissionalerts
