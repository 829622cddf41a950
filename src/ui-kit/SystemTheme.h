#pragma once

#include <QObject>

// Whether the desktop asks for dark colours. A look drawn with the "system"
// appearance follows it: a change repaints every window at once.
class SystemTheme final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SystemTheme)
public:
    explicit SystemTheme(bool dark, QObject *parent = nullptr);
    ~SystemTheme() override;

    // What the application's palette says now; light without a graphical
    // application.
    static bool desktopPrefersDark();

    bool dark() const { return m_dark; }
    void setDark(bool dark);

signals:
    void changed();

private:
    bool m_dark;
};
