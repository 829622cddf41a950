// Opens a message box owned by this widget, showing the task's name as text.
void Task::confirmDelete() {
    auto *box = new QMessageBox(this);
    box->setText(m_task.name);
    box->open();
}
