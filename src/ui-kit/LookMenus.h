#pragma once

#include "ui-kit/Appearance.h"
#include "ui-kit/PopupMenus.h"
#include "ui-kit/Typography.h"

#include <QIcon>
#include <functional>

class QActionGroup;
class QMenu;

// A pull-down menu of one look preference: it shows the current value with
// a check, writes the new value at once and reports the edit to the recorder
// its owner gives (the preference backup keeps it).
class LookMenu : public popupmenus::MenuButton
{
    Q_OBJECT
public:
    // Told of every choice the user makes, with the preference key and the
    // raw value chosen, also when the value did not change.
    using RecordEdit = std::function<void(const QString &key, const QString &raw)>;

    struct Item
    {
        QString raw;
        QString title;
        QIcon icon;
    };

    // The raw values offered, in menu order.
    QStringList rawValues() const;
    QString current() const { return currentRaw(); }
    bool wideLabel() const { return m_wideLabel; }
    // The trailing room a settings row keeps for its value (wide labels only).
    void setValueInset(int inset);
    // Picks an item as the user would.
    void choose(const QString &raw);

protected:
    LookMenu(const QString &identifier, const QString &preferenceKey, RecordEdit recordEdit, bool wideLabel,
             QWidget *parent);
    // Builds the items and the label; called again when the look changes.
    void rebuild();
    virtual QList<Item> items() const = 0;
    virtual QString labelText() const = 0;
    virtual QIcon labelIcon() const = 0;
    virtual QString currentRaw() const = 0;
    virtual void write(const QString &raw);
    // The accessibility value (the current choice's title), when the menu has one.
    virtual QString accessibilityValue() const { return QString(); }
    void paintEvent(QPaintEvent *event) override;
    QSize sizeHint() const override;

    QString m_key;

private:
    RecordEdit m_recordEdit;
    bool m_wideLabel;
    int m_valueInset = 0;
    QMenu *m_menu;
};

class AppearanceMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit AppearanceMenu(RecordEdit recordEdit, bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
};

class BrandMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit BrandMenu(RecordEdit recordEdit, bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
    QString accessibilityValue() const override;
};

class LanguageMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit LanguageMenu(RecordEdit recordEdit, bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
    void write(const QString &raw) override;
};

class TypefaceMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit TypefaceMenu(RecordEdit recordEdit, bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
    QString accessibilityValue() const override;
};

class FontSizeMenu final : public LookMenu
{
    Q_OBJECT
public:
    explicit FontSizeMenu(RecordEdit recordEdit, bool wideLabel = false, QWidget *parent = nullptr);

protected:
    QList<Item> items() const override;
    QString labelText() const override;
    QIcon labelIcon() const override;
    QString currentRaw() const override;
    QString accessibilityValue() const override;
};

// The mark of the stored brand, scaled to fit its frame.
class BrandMark final : public QWidget
{
    Q_OBJECT
public:
    explicit BrandMark(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};
