/* keeps the platform library non-empty while its services are added */
int orvane_platform_present = 1;
