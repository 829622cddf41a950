// A union handoff, in a comment, is not a name.
union Value
{
    int whole;
    float part;
};

class Bar
{
signals:
    void unionHandoffRequested();
    void handoffRequested();
};
