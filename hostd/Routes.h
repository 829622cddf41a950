#pragma once

class HostServer;
class HostState;

// The route families of the stand-in host; each lives in its own file and
// is registered in main.cpp.
void registerBootstrapRoutes(HostServer &server, HostState &state);
void registerDirectoryRoutes(HostServer &server, HostState &state);
void registerSessionRoutes(HostServer &server, HostState &state);
void registerJobRoutes(HostServer &server, HostState &state);
void registerQueueRoutes(HostServer &server, HostState &state);
void registerAttachmentRoutes(HostServer &server, HostState &state);
void registerFocusRoutes(HostServer &server, HostState &state);
void registerDeviceKeyRoutes(HostServer &server, HostState &state);
void registerAuditRoutes(HostServer &server, HostState &state);
void registerAcceptanceRoutes(HostServer &server, HostState &state);
void registerFileRoutes(HostServer &server, HostState &state);
void registerModelRoutes(HostServer &server, HostState &state);
void registerUnionTalkRoutes(HostServer &server, HostState &state);
void registerEventStreamTestRoutes(HostServer &server, HostState &state);
void registerEditorTestRoutes(HostServer &server, HostState &state);
void registerAutomationRoutes(HostServer &server, HostState &state);
// Ends the thread that runs due tasks on the host's own clock; before the state goes.
void stopAutomationClock();
void registerGithubRoutes(HostServer &server, HostState &state);
void registerAccountRoutes(HostServer &server, HostState &state);
void registerLocalAccountRoutes(HostServer &server, HostState &state);
