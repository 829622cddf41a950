// Quotes inside raw texts and character literals do not hide what follows.
void texts()
{
    const char quote = '"';
    const auto raw = R"(a "thread" and a "union")";
    int unionCount = 0;
}
