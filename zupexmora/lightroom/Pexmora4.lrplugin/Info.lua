-- The Lightroom side of Tavrix 4's link: Lightroom reads this table to load the
-- plug-in. The program connects to the two ports that PX4Link.lua listens on.
return {
  LrSdkVersion = 6.0,
  LrSdkMinimumVersion = 6.0,
  LrToolkitIdentifier = "com.norvale.tavrix4.lightroom",
  LrPluginName = "Tavrix 4",
  LrInitPlugin = "PluginInit.lua",
  LrShutdownPlugin = "PluginShutdown.lua",
  LrLibraryMenuItems = {
    { title = "Take Photo", file = "TakePhoto.lua" },
  },
  VERSION = { major = 4, minor = 28, revision = 0 },
}
