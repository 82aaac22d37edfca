# admission, update and deletion screens: target_sources(screens PRIVATE ...)
target_sources(screens PRIVATE RecordScreens.cpp)
