/* Title is a final QLabel subclass that declares no members of its own. */
class Title final : public QLabel {
};
