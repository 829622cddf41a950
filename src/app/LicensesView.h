#pragma once

#include "app/ThirdPartyNotices.h"
#include "ui-kit/KitSheet.h"

class QListWidget;
class QPlainTextEdit;
class KitButton;

// The sheet of open-source notices: the third-party components on one side,
// the chosen one's notice and licence texts on the other.
class LicensesView final : public KitSheet
{
    Q_OBJECT
public:
    explicit LicensesView(const thirdpartynotices::Notices &notices = thirdpartynotices::builtIn(),
                          QWidget *parent = nullptr);

    // Shows the component at `index` of the notices.
    void choose(int index);
    int chosen() const;
    QString shownText() const;

protected:
    void refresh() override;

private:
    const thirdpartynotices::Notices &m_notices;
    QListWidget *m_list = nullptr;
    QPlainTextEdit *m_text = nullptr;
    KitButton *m_done = nullptr;
};
