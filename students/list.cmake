# the student list screen: target_sources(screens PRIVATE ...)
target_sources(screens PRIVATE ListScreen.cpp)
