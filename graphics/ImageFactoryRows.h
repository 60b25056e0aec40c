// The factory-table rows of the image front end, the codecs and the alpha
// map; added by AddGraphicsFactoryRows.
#pragma once

void AddImageFactoryRows();
