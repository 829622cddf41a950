#pragma once

struct WindowScreens;

// The API model services added with the user's own keys: the list, adding one and editing one.
namespace modelservicescreens {
void add(WindowScreens &screens);
}
