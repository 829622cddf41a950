// Adds a row to form with L's wording as caption and m_name as its field.
void Form::build() {
    form->addRow(L("名称"), m_name);
}
