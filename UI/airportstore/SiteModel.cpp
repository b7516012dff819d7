#include "airportstore/SiteModel.h"

SiteModel& GetSiteModel() {
  static SiteModel model;
  return model;
}
