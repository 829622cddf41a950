#pragma once

#include "ui-kit/Look.h"

#include <QPointer>
#include <qcoro/qcorotask.h>

class DraftState;
class QHBoxLayout;
class QMenu;
class QScrollArea;
class QToolButton;

// The attachment row of every composer: the add menu (photos or files), a
// spinner while copies are made, and one chip per attachment, which removes
// it when pressed. It owns no data: it adds to and removes from the
// owner's draft, at most four attachments a message.
class AttachmentPicker final : public KitWidget
{
    Q_OBJECT
public:
    explicit AttachmentPicker(DraftState &draft, QWidget *parent = nullptr);
    ~AttachmentPicker() override;

    // The imports behind the two choosers, one copy at a time off the main
    // thread; the choosers call them with what the user chose.
    void importFiles(const QStringList &paths);
    void importPhotos(const QStringList &paths);
    // Removes an attachment as pressing its chip does.
    void removeAttachment(const QUuid &id);

    QToolButton *addButton() const { return m_add; }

protected:
    void refresh() override;
    void changeEvent(QEvent *event) override;

private:
    QCoro::Task<> runFileImport(QStringList paths);
    QCoro::Task<> runPhotoImport(QStringList paths);
    void chooseFiles();
    void choosePhotos();
    void rebuildChips();

    QPointer<DraftState> m_draft;
    QToolButton *m_add;
    QMenu *m_menu;
    QWidget *m_spinner;
    QScrollArea *m_strip;
    QWidget *m_chips;
    QHBoxLayout *m_chipLayout;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
