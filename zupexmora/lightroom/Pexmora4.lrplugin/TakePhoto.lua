-- Library > Plug-in Extras > Take Photo: every camera of the grid shoots.
local PX4Link = require "PX4Link"
PX4Link.request("Shoot", { CameraSelection = "All" })
