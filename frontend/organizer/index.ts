// Screens of this area are loaded lazily by the boot code in core.
