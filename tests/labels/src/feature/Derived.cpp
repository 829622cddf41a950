// Builds a Title under the given parent, passing it straight to QLabel and adding nothing.
Title::Title(QWidget *parent)
    : QLabel(parent) {
}
