# The list of all students.
target_sources(screens PRIVATE
  ListScreen.cpp
  Form7.h Form7.cpp Form7.ui
  StudentListModel.h StudentListModel.cpp
)
