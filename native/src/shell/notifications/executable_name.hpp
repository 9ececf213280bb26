#pragma once
#include <string>

namespace halvoren::notifications {

// The file name of the running program's executable; the notification service
// shows it as the application name and looks it up as the icon name.
const std::string& executable_name();

}  // namespace halvoren::notifications
