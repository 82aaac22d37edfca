# Admission, update and deletion.
target_sources(screens PRIVATE
  RecordScreens.cpp
  Form5.h Form5.cpp Form5.ui
  Form6.h Form6.cpp Form6.ui
  Form9.h Form9.cpp Form9.ui
)
