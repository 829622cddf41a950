// Shows a modal warning box with L's wording as title and the error as its text.
void Export::failed(const QString &error) {
    QMessageBox::warning(this, L("无法保存文件"), error);
}
