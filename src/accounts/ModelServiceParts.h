#pragma once

#include "ui-kit/Look.h"

#include <QCheckBox>
#include <QSet>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class KitButton;

// The round vendor badge of a preset or service: its logo on the page
// colour, ringed; a switched-off service's logo is faded, not its ring.
class VendorBadge final : public KitWidget
{
    Q_OBJECT
public:
    VendorBadge(const QString &preset, const QString &name, bool dimmed, int size, QWidget *parent = nullptr);
    // How strongly the logo is drawn.
    double logoOpacity() const { return m_dimmed ? 0.45 : 1.0; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_preset;
    QString m_name;
    bool m_dimmed;
};

// The capsule naming the standard a service speaks.
class StandardTag final : public KitWidget
{
    Q_OBJECT
public:
    explicit StandardTag(const QString &standard, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// The model checklist of the add sheet (check boxes) and the editor
// (switches): a filter from 11 models on, at most 80 rows, the default
// marked, and a field to add a name by hand. The picked set and the filter
// belong to the owner, who is told of every change.
class ModelPicks final : public QWidget
{
    Q_OBJECT
public:
    struct Binding
    {
        std::function<QStringList()> models;
        std::function<QSet<QString>()> picked;
        std::function<void(QSet<QString>)> setPicked;
        std::function<QString()> filter;
        std::function<void(QString)> setFilter;
        std::function<void(QString)> added; // a name typed by hand, trimmed
    };
    ModelPicks(Binding binding, bool switches, QWidget *parent = nullptr);
    // Builds the rows again from the owner's values.
    void refresh();

private:
    Binding m_binding;
    bool m_switches;
    QLineEdit *m_filter = nullptr;
    QVBoxLayout *m_rows;
    QLineEdit *m_typed;
    KitButton *m_add;
};
