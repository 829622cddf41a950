// A model that hands its view a host's path as the tooltip, as it is.
QVariant Rows::data(const QModelIndex &index, int role) const {
    if (role == Qt::ToolTipRole)
        return m_rows[index.row()].path;
    return {};
}
