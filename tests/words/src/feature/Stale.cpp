// A global handoff mode flag that starts out false.
bool handoffMode = false;
