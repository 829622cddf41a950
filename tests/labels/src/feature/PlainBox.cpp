// Runs a modal question box with L's wording as title and the task's name as text, passed through
// showPlainly first.
void Task::confirmRun() {
    QMessageBox box(QMessageBox::Question, L("立即运行一次？"), m_task.name, QMessageBox::NoButton, this);
    showPlainly(&box);
    box.exec();
}
