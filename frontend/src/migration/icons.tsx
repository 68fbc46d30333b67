// The page's own names for the three pictures it shares with the header.
export { QvFolder, QvMigrate, QvSound } from "../brand/icons";
