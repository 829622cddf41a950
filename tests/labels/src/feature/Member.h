/* Banner is a final widget that holds a QLabel by value for its title. */
class Banner final : public QWidget {
    QLabel m_title;
};
